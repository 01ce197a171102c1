import { create } from 'zustand';
import type { SiteCredential } from '@/lib/contract/records';
import { host } from '@/lib/host/host';
import { notInsideHostText } from '@/lib/host/outside-host';
import { errorText, log } from '@/lib/log';

export interface CredentialRequest {
  downloadId: string;
  domain: string;
  url: string;
  statusCode: number;
}

export interface CredentialsState {
  credentials: readonly SiteCredential[];
  loaded: boolean;
  pendingRequest: CredentialRequest | null;
  loadFromBackend(): Promise<void>;
  addCredential(credential: SiteCredential): Promise<SiteCredential>;
  updateCredential(credential: SiteCredential): Promise<SiteCredential>;
  deleteCredential(id: string): Promise<void>;
  setPendingRequest(request: CredentialRequest | null): void;
}

function requireHost(): void {
  if (!host().inside) throw new Error(notInsideHostText);
}

export const useCredentialsStore = create<CredentialsState>()((set, get) => ({
  credentials: [],
  loaded: false,
  pendingRequest: null,

  async loadFromBackend() {
    if (!host().inside) {
      set({ loaded: true });
      return;
    }
    try {
      const credentials = await host().invoke('get_credentials', {});
      set({ credentials, loaded: true });
      log.info('[Credentials] Loaded from SQLite:', credentials.length, 'credentials');
    } catch (error) {
      log.error('[Credentials] Failed to load credentials from backend:', errorText(error));
      set({ loaded: true });
    }
  },

  async addCredential(credential) {
    requireHost();
    const saved = await host().invoke('add_credential', { credential });
    set({ credentials: [...get().credentials, saved] });
    return saved;
  },

  async updateCredential(credential) {
    requireHost();
    const saved = await host().invoke('update_credential', { credential });
    set({ credentials: get().credentials.map((entry) => (entry.id === saved.id ? saved : entry)) });
    return saved;
  },

  async deleteCredential(id) {
    requireHost();
    await host().invoke('delete_credential', { id });
    set({ credentials: get().credentials.filter((entry) => entry.id !== id) });
  },

  setPendingRequest: (request) => set({ pendingRequest: request }),
}));
