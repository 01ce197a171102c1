import { useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from '@/components/ui/dialog';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Switch } from '@/components/ui/switch';
import { demandProtocol, savedLoginFor } from '@/features/credentials/saved-login-match';
import { submitLogin } from '@/features/credentials/submit-login';
import type { SiteCredential } from '@/lib/contract/records';
import { errorText, log } from '@/lib/log';
import { useCredentialsStore, type CredentialRequest } from '@/stores/credentials-store';

const dismiss = () => useCredentialsStore.getState().setPendingRequest(null);

// The login prompt of a server's login demand; drawn while a demand is pending, one demand at a time.
export function CredentialPrompt() {
  const request = useCredentialsStore((state) => state.pendingRequest);
  return (
    <Dialog open={request !== null} onOpenChange={(open) => (open ? undefined : dismiss())}>
      {request === null ? null : (
        <DialogContent
          className="sm:max-w-[420px]"
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            document.getElementById('promptUsername')?.focus();
          }}
        >
          <PromptForm request={request} />
        </DialogContent>
      )}
    </Dialog>
  );
}

function PromptForm({ request }: { request: CredentialRequest }) {
  const { t } = useTranslation();
  const credentials = useCredentialsStore((state) => state.credentials);
  const found = savedLoginFor(credentials, request.domain, demandProtocol(request.url));
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(true);
  const [showPassword, setShowPassword] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  // Two quick Enters both arrive before the first re-render: the running submission is held here as well.
  const running = useRef(false);

  // The fields are refilled for each demand and whenever the saved login found for it changes, but not in the
  // middle of a submission, whose one-time login must not show up in the prompt.
  const [filled, setFilled] = useState<{ request: CredentialRequest; login: SiteCredential | undefined } | null>(null);
  const upToDate =
    filled?.request === request && filled.login?.id === found?.id && filled.login?.username === found?.username;
  if (!submitting && !upToDate) {
    setFilled({ request, login: found });
    setUsername(found?.username ?? '');
    setPassword('');
  }
  // The saved login the fields were filled from: it is corrected instead of saving another.
  const existing = filled?.login;

  const incomplete = username === '' || password === '';
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (incomplete || running.current) return;
    running.current = true;
    setSubmitting(true);
    try {
      await submitLogin(request, { username, password, remember }, found);
      if (useCredentialsStore.getState().pendingRequest === request) dismiss();
    } catch (error) {
      log.error('Failed to submit credentials:', errorText(error));
    } finally {
      running.current = false;
      setSubmitting(false);
    }
  };

  return (
    <form className="grid gap-4" onSubmit={(event) => void submit(event)}>
      <DialogHeader>
        <DialogTitle className="flex items-center gap-2">
          <Icon name="key" className="size-5" />
          {t('newDownload.authRequired')}
        </DialogTitle>
        <DialogDescription>
          {t('credentialPrompt.descPre')}{' '}
          <span dir="ltr" className="font-medium text-foreground">
            {request.domain}
          </span>{' '}
          {t('credentialPrompt.descPost')}
        </DialogDescription>
      </DialogHeader>
      {existing ? (
        <div
          role="alert"
          className="flex items-start gap-2 rounded-md border border-amber-500/30 bg-amber-500/10 p-3 text-sm text-amber-700 dark:text-amber-400"
        >
          <Icon name="exclamation" className="size-4 shrink-0" />
          {t('credentialPrompt.failedWarning')}
        </div>
      ) : null}
      <div className="grid gap-2">
        <Label htmlFor="promptUsername">{t('credentialPrompt.username')}</Label>
        <Input
          id="promptUsername"
          autoComplete="off"
          value={username}
          placeholder={t('credentialPrompt.usernamePlaceholder')}
          onChange={(event) => setUsername(event.target.value)}
        />
      </div>
      <div className="grid gap-2">
        <Label htmlFor="promptPassword">{t('credentialPrompt.password')}</Label>
        <div className="relative">
          <Input
            id="promptPassword"
            type={showPassword ? 'text' : 'password'}
            autoComplete="off"
            value={password}
            placeholder={t('credentialPrompt.passwordPlaceholder')}
            onChange={(event) => setPassword(event.target.value)}
            className="pe-10"
          />
          <button
            type="button"
            aria-label={showPassword ? t('credentialPrompt.hidePassword') : t('credentialPrompt.showPassword')}
            aria-pressed={showPassword}
            onClick={() => setShowPassword((shown) => !shown)}
            className="absolute inset-y-0 end-0 flex w-10 items-center justify-center rounded-md text-muted-foreground hover:text-foreground focus-visible:ring-2 focus-visible:ring-primary-700 focus-visible:outline-none"
          >
            <Icon name={showPassword ? 'eye-off' : 'eye'} className="size-4" />
          </button>
        </div>
      </div>
      {existing ? null : (
        <div className="flex items-center gap-3">
          <Switch id="rememberCred" checked={remember} onCheckedChange={setRemember} />
          <Label htmlFor="rememberCred">{t('credentialPrompt.rememberLogin')}</Label>
        </div>
      )}
      <DialogFooter>
        <Button type="button" variant="outline" disabled={submitting} onClick={dismiss}>
          {t('common.cancel')}
        </Button>
        <Button type="submit" disabled={incomplete || submitting}>
          {submitting ? t('credentialPrompt.retrying') : t('credentialPrompt.signInRetry')}
        </Button>
      </DialogFooter>
    </form>
  );
}
