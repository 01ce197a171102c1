import { i18n } from '@/i18n/i18n';
import { host } from '@/lib/host/host';
import { ArrivalBursts, type Burst } from '@/lib/arrival-bursts';
import { errorText, log } from '@/lib/log';
import { useSettingsStore } from '@/stores/settings-store';

// Desktop notifications: the permission is established once per page life, at start-up or by the first sender
// that needs it; a refusal or failure holds for the rest of the page's life.
let permitted = false;
let attempt: Promise<boolean> | undefined;

export function initNotifications(): Promise<boolean> {
  if (!host().inside) {
    log.warn('[Notifications] Not inside the desktop program: no notifications');
    return Promise.resolve(false);
  }
  attempt ??= (async () => {
    try {
      log.info('Notifications: Requesting permission...');
      const granted = (await host().operation('notification.permission', {})) === 'granted';
      log.info('Notifications: Permission', granted ? 'granted' : 'denied');
      permitted = granted;
    } catch (error) {
      log.error('Failed to initialize notifications:', errorText(error));
      permitted = false;
    }
    return permitted;
  })();
  return attempt;
}

async function send(title: string, body: string): Promise<void> {
  if (!host().inside) return;
  if (!permitted && !(await initNotifications())) return;
  try {
    await host().operation('notification.send', { title, body });
    log.info('Notification sent:', title);
  } catch (error) {
    log.error('Failed to send notification:', errorText(error));
  }
}

const setting = () => useSettingsStore.getState().settings;

// Downloads that end close together are told as one: the first at once, and, once no other has ended for a while,
// one notification that counts the whole burst (a notification cannot be changed once sent).
export const NotificationBurstQuietMs = 4000;
const countedTitles = { completed: 'bulk.downloadsCompleted', failed: 'bulk.downloadsFailed' } as const;
const endings = new ArrivalBursts(NotificationBurstQuietMs, (key: string, { count }: Burst) => {
  if (count > 1) void send(i18n.t(countedTitles[key as keyof typeof countedTitles], { count }), '');
});

export function notifyDownloadComplete(filename: string): Promise<void> {
  if (!setting().notify_on_complete) return Promise.resolve();
  if (endings.arrive('completed').count > 1) return Promise.resolve();
  return send(i18n.t('notifications.downloadComplete'), filename);
}

export function notifyDownloadFailed(filename: string, error: string): Promise<void> {
  if (!setting().notify_on_error) return Promise.resolve();
  if (endings.arrive('failed').count > 1) return Promise.resolve();
  return send(i18n.t('notifications.downloadFailed'), error ? `${filename}: ${error}` : filename);
}

export function notifyQueueComplete(name: string): Promise<void> {
  if (!setting().notify_on_complete) return Promise.resolve();
  return send(i18n.t('notifications.queueComplete'), i18n.t('notifications.queueCompleteBody', { name }));
}

export function notifyQueueStarted(name: string): Promise<void> {
  return send(i18n.t('notifications.queueStarted'), i18n.t('notifications.queueStartedBody', { name }));
}
