import { useState } from 'react';
import { emptyLoginFields, type LoginFields } from '@/features/settings/login-fields';
import type { SiteCredential } from '@/lib/contract/records';

export interface LoginFormState {
  shown: boolean;
  // The login being edited; none when adding.
  editing: SiteCredential | null;
  fields: LoginFields;
}

const closedForm: LoginFormState = { shown: false, editing: null, fields: emptyLoginFields };

// The login form and the revealed passwords, held by the settings dialog so that they outlive a change of tab.
export function useSavedLoginsState() {
  const [form, setForm] = useState<LoginFormState>(closedForm);
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());
  return {
    form,
    revealed,
    openForAdding: () => setForm({ ...closedForm, shown: true }),
    openForEditing: (credential: SiteCredential, fields: LoginFields) =>
      setForm({ shown: true, editing: credential, fields }),
    changeFields: (changes: Partial<LoginFields>) =>
      setForm((current) => ({ ...current, fields: { ...current.fields, ...changes } })),
    closeForm: () => setForm(closedForm),
    toggleRevealed: (key: string) =>
      setRevealed((current) => {
        const next = new Set(current);
        if (!next.delete(key)) next.add(key);
        return next;
      }),
    hideAll: () => setRevealed((current) => (current.size === 0 ? current : new Set())),
  };
}

export type SavedLoginsState = ReturnType<typeof useSavedLoginsState>;
