import type { SiteCredential } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { errorText, log } from '@/lib/log';
import { demandProtocol } from '@/features/credentials/saved-login-match';
import { useCredentialsStore, type CredentialRequest } from '@/stores/credentials-store';

export interface LoginEntry {
  username: string;
  password: string;
  remember: boolean;
}

function newLogin(request: CredentialRequest, entry: LoginEntry): SiteCredential {
  return {
    id: crypto.randomUUID(),
    domain: request.domain,
    protocol: demandProtocol(request.url),
    username: entry.username,
    password: entry.password,
    enabled: true,
    created_at: new Date().toISOString(),
    last_used_at: null,
    notes: null,
  };
}

const retry = (request: CredentialRequest) => host().invoke('retry_download', { id: request.downloadId });

// Hands the typed login to the back end and retries the download, which signs in with the saved login that
// matches its link: the saved login that failed is corrected; otherwise a new one is saved, and when it is not
// to be remembered it is deleted again once the retry has answered (the back end has read it by then).
// Rejects when the save or the retry failed; a login saved before that stays saved.
export async function submitLogin(
  request: CredentialRequest,
  entry: LoginEntry,
  existing: SiteCredential | undefined,
): Promise<void> {
  const store = useCredentialsStore.getState();
  if (existing) {
    await store.updateCredential({ ...existing, username: entry.username, password: entry.password });
    await retry(request);
    return;
  }
  const login = newLogin(request, entry);
  await store.addCredential(login);
  if (entry.remember) {
    await retry(request);
    return;
  }
  try {
    await retry(request);
  } finally {
    await store
      .deleteCredential(login.id)
      .catch((error: unknown) => log.error('Failed to delete the one-time login:', errorText(error)));
  }
}
