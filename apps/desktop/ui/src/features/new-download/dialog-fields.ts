import type { ProbeResult } from '@/lib/contract/records';
import type { MediaIntake } from '@/lib/link-intake';
import { finishedStreamName, isStreamingLink } from '@/lib/stream-names';
import { fileNameForProbe, probedStreamSize } from '@/features/new-download/stream-file-name';
import type { DialogSetup } from '@/features/new-download/dialog-setup';

// The dialog's own state while it is shown; nothing of it outlives a close.
export interface DialogFields {
  link: string;
  folder: string;
  // Where the back end saves a stream; shown instead of the folder, queue and category for one.
  defaultFolder: string;
  queueId: string;
  categoryId: string | null;
  detectedName: string;
  customName: string;
  // The user has typed in the rename field: later probes leave the custom name alone.
  customFlag: boolean;
  renameOpen: boolean;
  size: number | null;
  probing: boolean;
  error: string | null;
  loginRequired: boolean;
  // The user typed or browsed a folder: neither detection nor the category select changes it until the next setup.
  folderByHand: boolean;
  rememberFolder: boolean;
  cookies: string | null;
  media: MediaIntake | null;
}

export function initialFields(setup: DialogSetup, queueId: string): DialogFields {
  return {
    link: setup.link,
    folder: '',
    defaultFolder: '',
    queueId,
    categoryId: null,
    detectedName: '',
    customName: '',
    customFlag: false,
    renameOpen: false,
    size: null,
    probing: false,
    error: null,
    loginRequired: false,
    folderByHand: false,
    rememberFolder: false,
    cookies: setup.cookies,
    media: setup.media,
  };
}

export const clearedProbe = {
  detectedName: '',
  size: null,
  error: null,
  loginRequired: false,
  probing: false,
} satisfies Partial<DialogFields>;

export function displayName(fields: Pick<DialogFields, 'customFlag' | 'customName' | 'detectedName'>): string {
  return fields.customFlag && fields.customName !== '' ? fields.customName : fields.detectedName;
}

export function withProbeAnswer(fields: DialogFields, result: ProbeResult): DialogFields {
  if (result.error) return { ...fields, error: result.error, detectedName: '', size: null, loginRequired: false };
  // A stream is shown, and sent, under the name of the MP4 it becomes; the back end keeps a name ending in ".mp4".
  const probedName = fileNameForProbe(result.filename, fields.media?.page_title);
  const name = fields.media !== null || isStreamingLink(fields.link) ? finishedStreamName(probedName) : probedName;
  return {
    ...fields,
    detectedName: name,
    customName: fields.customFlag ? fields.customName : name,
    size: probedStreamSize(fields.link, fields.media !== null, result),
    error: null,
    loginRequired: result.requires_auth,
  };
}
