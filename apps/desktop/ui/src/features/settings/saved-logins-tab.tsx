import { useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Switch } from '@/components/ui/switch';
import {
  editedCredential,
  formPasswordKey,
  loginFieldsComplete,
  loginFieldsOf,
  loginProtocols,
  newCredential,
} from '@/features/settings/login-fields';
import type { SavedLoginsState } from '@/features/settings/saved-logins-state';
import type { SiteCredential } from '@/lib/contract/records';
import { errorText, log } from '@/lib/log';
import { isTextEntry } from '@/lib/text-entry';
import { useCredentialsStore } from '@/stores/credentials-store';
import { cn } from '@/utils/class-names';
import { formatDate } from '@/utils/format';
import { Tooltip } from '@/components/ui/tooltip';

const maskedPassword = '••••••••';

// Every change goes to the back end at once; the list changes only once it has been accepted.
export function SavedLoginsTab({ state }: { state: SavedLoginsState }) {
  const { t } = useTranslation();
  const credentials = useCredentialsStore((store) => store.credentials);
  return (
    <div className="grid gap-4">
      <div className="flex items-center justify-between gap-4">
        <h3 className="flex items-center gap-2 text-sm font-semibold">
          <Icon name="key" className="size-4" />
          {t('settings.savedLoginsTitle')}
        </h3>
        <Button type="button" variant="outline" size="sm" onClick={state.openForAdding}>
          <Icon name="plus" className="size-4" />
          {t('settings.addLogin')}
        </Button>
      </div>
      <p className="text-xs text-muted-foreground">{t('settings.savedLoginsDesc')}</p>
      {state.form.shown ? <LoginForm state={state} /> : null}
      {credentials.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-8 text-center text-muted-foreground">
          <Icon name="key" className="size-8" />
          <p className="text-sm font-medium">{t('settings.noLoginsTitle')}</p>
          <p className="text-xs">{t('settings.noLoginsHint')}</p>
        </div>
      ) : (
        <ul className="grid gap-2" aria-label={t('settings.savedLoginsTitle')}>
          {credentials.map((credential) => (
            <LoginRow key={credential.id} credential={credential} state={state} />
          ))}
        </ul>
      )}
    </div>
  );
}

function RevealButton({ shown, onToggle, className }: { shown: boolean; onToggle(): void; className?: string }) {
  const { t } = useTranslation();
  const label = shown ? t('settings.hidePassword') : t('settings.showPassword');
  return (
    <Tooltip label={label}>
      <button
        type="button"
        aria-label={label}
        aria-pressed={shown}
        onClick={onToggle}
        className={cn(
          'rounded-sm text-dark-400 hover:text-dark-600 focus-visible:ring-2 focus-visible:ring-primary-700 focus-visible:outline-none',
          className,
        )}
      >
        <Icon name={shown ? 'eye-off' : 'eye'} className="size-4" />
      </button>
    </Tooltip>
  );
}

function LoginForm({ state }: { state: SavedLoginsState }) {
  const { t } = useTranslation();
  const { fields, editing } = state.form;
  const saving = useRef(false);
  const [busy, setBusy] = useState(false);
  const complete = loginFieldsComplete(fields);
  const passwordShown = state.revealed.has(formPasswordKey);

  const save = async () => {
    if (!complete || saving.current) return;
    saving.current = true;
    setBusy(true);
    try {
      const store = useCredentialsStore.getState();
      if (editing) await store.updateCredential(editedCredential(editing, fields));
      else await store.addCredential(newCredential(fields, crypto.randomUUID(), new Date()));
      state.closeForm();
    } catch (error) {
      log.error('Failed to save credential:', errorText(error));
    } finally {
      saving.current = false;
      setBusy(false);
    }
  };
  // Enter in a text field saves the login, never the settings around it; on a button, a switch or a list it is
  // that control's own key.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' || !isTextEntry(event.target)) return;
    event.preventDefault();
    void save();
  };

  return (
    <div className="grid gap-4 rounded-md border p-4" data-testid="login-form" onKeyDown={onKeyDown}>
      <h4 className="text-sm font-medium">{editing ? t('settings.editLogin') : t('settings.addNewLogin')}</h4>
      <div className="grid grid-cols-2 gap-4">
        <div className="grid gap-2">
          <Label htmlFor="login-domain">{t('settings.domain')}</Label>
          <Input
            id="login-domain"
            dir="ltr"
            autoComplete="off"
            value={fields.domain}
            placeholder={t('settings.domainPlaceholder')}
            onChange={(event) => state.changeFields({ domain: event.target.value })}
          />
        </div>
        <div className="grid gap-2">
          <Label htmlFor="login-protocol">{t('settings.protocol')}</Label>
          <Select value={fields.protocol} onValueChange={(protocol) => state.changeFields({ protocol })}>
            <SelectTrigger id="login-protocol">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {loginProtocols.map((protocol) => (
                <SelectItem key={protocol} value={protocol}>
                  {protocol.toUpperCase()}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
        <div className="grid gap-2">
          <Label htmlFor="login-username">{t('settings.username')}</Label>
          <Input
            id="login-username"
            dir="ltr"
            autoComplete="off"
            value={fields.username}
            placeholder={t('settings.usernamePlaceholder')}
            onChange={(event) => state.changeFields({ username: event.target.value })}
          />
        </div>
        <div className="grid gap-2">
          <Label htmlFor="login-password">{t('settings.password')}</Label>
          <div className="relative">
            <Input
              id="login-password"
              dir="ltr"
              type={passwordShown ? 'text' : 'password'}
              autoComplete="new-password"
              className="pe-9"
              value={fields.password}
              placeholder={t('settings.passwordPlaceholder')}
              onChange={(event) => state.changeFields({ password: event.target.value })}
            />
            <RevealButton
              className="absolute end-2 top-1/2 -translate-y-1/2"
              shown={passwordShown}
              onToggle={() => state.toggleRevealed(formPasswordKey)}
            />
          </div>
        </div>
      </div>
      <div className="grid gap-2">
        <Label htmlFor="login-notes">{t('settings.notesOptional')}</Label>
        <Input
          id="login-notes"
          value={fields.notes}
          placeholder={t('settings.notesPlaceholder')}
          onChange={(event) => state.changeFields({ notes: event.target.value })}
        />
      </div>
      <div className="flex items-center justify-between gap-4">
        <div className="flex items-center gap-2">
          <Switch
            id="login-enabled"
            checked={fields.enabled}
            onCheckedChange={(enabled) => state.changeFields({ enabled })}
          />
          <Label htmlFor="login-enabled">{t('settings.enabled')}</Label>
        </div>
        <div className="flex gap-2">
          <Button type="button" variant="outline" size="sm" onClick={state.closeForm}>
            {t('common.cancel')}
          </Button>
          <Button type="button" size="sm" disabled={!complete || busy} onClick={() => void save()}>
            {editing ? t('common.update') : t('common.save')}
          </Button>
        </div>
      </div>
    </div>
  );
}

function LoginRow({ credential, state }: { credential: SiteCredential; state: SavedLoginsState }) {
  const { t } = useTranslation();
  const shown = state.revealed.has(credential.id);
  const remove = () =>
    useCredentialsStore
      .getState()
      .deleteCredential(credential.id)
      .catch((error: unknown) => log.error('Failed to delete credential:', errorText(error)));
  return (
    <li
      data-testid="login-row"
      className={cn('flex items-center gap-3 rounded-md border p-3', credential.enabled ? '' : 'bg-muted opacity-60')}
    >
      <div className="grid min-w-0 flex-1 gap-1">
        <div className="flex items-center gap-2">
          <span className="truncate text-sm font-bold" dir="ltr">
            {credential.domain}
          </span>
          <span className="rounded bg-muted px-1.5 py-0.5 text-[10px] uppercase">{credential.protocol}</span>
          {credential.enabled ? null : (
            <span className="rounded bg-dark-200 px-1.5 py-0.5 text-[10px] dark:bg-dark-700">
              {t('settings.disabled')}
            </span>
          )}
        </div>
        <div className="flex items-center gap-2 text-xs text-muted-foreground">
          <span dir="ltr">{credential.username}</span>
          <span aria-hidden>•</span>
          <span dir="ltr" data-testid="login-password">
            {shown ? credential.password : maskedPassword}
          </span>
          <RevealButton shown={shown} onToggle={() => state.toggleRevealed(credential.id)} />
        </div>
        {credential.notes ? <p className="text-xs text-muted-foreground">{credential.notes}</p> : null}
        {credential.last_used_at ? (
          <p className="text-xs text-muted-foreground">
            {t('settings.lastUsed', { date: formatDate(credential.last_used_at) })}
          </p>
        ) : null}
      </div>
      <Tooltip label={t('settings.editLogin')}>
        <Button
          type="button"
          variant="ghost"
          size="icon"
          aria-label={t('settings.editLogin')}
          onClick={() => state.openForEditing(credential, loginFieldsOf(credential))}
        >
          <Icon name="pencil" className="size-4" />
        </Button>
      </Tooltip>
      <Tooltip label={t('common.delete')}>
        <Button type="button" variant="ghost" size="icon" aria-label={t('common.delete')} onClick={() => void remove()}>
          <Icon name="trash" className="size-4 text-destructive" />
        </Button>
      </Tooltip>
    </li>
  );
}
