import type { SiteCredential } from '@/lib/contract/records';

export interface LoginFields {
  domain: string;
  protocol: string;
  username: string;
  password: string;
  notes: string;
  enabled: boolean;
}

export const emptyLoginFields: LoginFields = {
  domain: '',
  protocol: 'https',
  username: '',
  password: '',
  notes: '',
  enabled: true,
};

export const loginProtocols = ['https', 'http', 'ftp'] as const;

// The key of the form's own password in the set of revealed passwords; the rows use their logins' ids.
export const formPasswordKey = 'form';

export function loginFieldsOf(credential: SiteCredential): LoginFields {
  const { domain, protocol, username, password, enabled } = credential;
  return { domain, protocol, username, password, enabled, notes: credential.notes ?? '' };
}

// Blanks count as filled: the values go as typed.
export function loginFieldsComplete(fields: LoginFields): boolean {
  return fields.domain !== '' && fields.username !== '' && fields.password !== '';
}

function formValues(fields: LoginFields) {
  const { domain, protocol, username, password, enabled } = fields;
  return { domain, protocol, username, password, enabled, notes: fields.notes === '' ? null : fields.notes };
}

export function newCredential(fields: LoginFields, id: string, now: Date): SiteCredential {
  return { id, ...formValues(fields), created_at: now.toISOString(), last_used_at: null };
}

// Keeps the login's id and times.
export function editedCredential(original: SiteCredential, fields: LoginFields): SiteCredential {
  return { ...original, ...formValues(fields) };
}
