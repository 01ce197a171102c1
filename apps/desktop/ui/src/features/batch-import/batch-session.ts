import { create } from 'zustand';
import { proposedFolder } from '@/actions/download-folders';
import {
  checkEligible,
  clickRow,
  pressSpace,
  toggleAllEligible,
  uncheckHtmlPages,
  waitingRow,
  withProbeAnswer,
  withProbeFailure,
  type BatchItem,
} from '@/features/batch-import/batch-rows';
import { i18n } from '@/i18n/i18n';
import { dedupeLinks } from '@/lib/batch-links';
import { defaultQueueId } from '@/lib/default-queue';
import { host } from '@/lib/host/host';
import { takeBatchUrls, takeNewDownloadUrls } from '@/lib/link-intake';
import { useBatchImportStore } from '@/stores/batch-import-store';
import { rememberDownloadFolder } from '@/lib/storage/last-folder';
import { useQueuesStore } from '@/stores/queues-store';
import { useUiStore } from '@/stores/ui-store';

// What the batch dialog holds while it is shown. Nothing of it survives a close: every showing starts afresh.
export interface BatchSession {
  step: 'input' | 'review';
  text: string;
  rows: readonly BatchItem[];
  cursor: number | null;
  anchor: number | null;
  folder: string;
  // The user typed a folder or chose one with Browse: a category no longer moves it.
  folderByHand: boolean;
  queueId: string;
  categoryId: string | null;
  adding: boolean;
}

function freshSession(): BatchSession {
  return {
    step: 'input',
    text: '',
    rows: [],
    cursor: null,
    anchor: null,
    folder: '',
    folderByHand: false,
    queueId: useQueuesStore.getState().selectedQueueId ?? defaultQueueId,
    categoryId: null,
    adding: false,
  };
}

export const useBatchSession = create<BatchSession>()(() => freshSession());

const session = () => useBatchSession.getState();
const change = (next: Partial<BatchSession>) => useBatchSession.setState(next);
const hideHtml = () => useBatchImportStore.getState().hideHtmlPages;

// Each probing chain belongs to one generation: starting a review, "Check again" and closing begin a new one, and
// a chain whose generation has passed stops before its next call and drops the answer it was waiting for.
let generation = 0;
// Each showing of the dialog; an answer of the default folder for an earlier showing is dropped.
let opening = 0;
// The probe call under way, settled or not: a new chain waits for the one an ended chain left running, so that
// two probes of this dialog are never in flight together.
let lastCall: Promise<unknown> = Promise.resolve();

function probeOne(url: string) {
  const call = host().invoke('probe_links', { urls: [url] });
  lastCall = call.catch(() => undefined);
  return call;
}

// Probes the links one after another, writing each answer on the row with that link.
export async function probeLinks(links: readonly string[]): Promise<void> {
  if (links.length === 0) return;
  generation += 1;
  const own = generation;
  for (const url of links) {
    await lastCall;
    if (generation !== own) return;
    try {
      const answer = await probeOne(url);
      if (generation !== own) return;
      change({ rows: withProbeAnswer(session().rows, url, answer[0]) });
    } catch (error) {
      if (generation !== own) return;
      const message = error instanceof Error ? error.message : i18n.t('batchImport.probeFailed');
      change({ rows: withProbeFailure(session().rows, url, message) });
    }
  }
}

// Any probing under way stops after its current call.
export function endProbing(): void {
  generation += 1;
}

export function startReview(links: readonly string[]): void {
  endProbing();
  change({ rows: links.map(waitingRow), cursor: links.length > 0 ? 0 : null, anchor: null, step: 'review' });
  void probeLinks(links);
}

// Every row waits and is ticked again, and every link is probed anew in row order.
export function reprobe(): void {
  endProbing();
  const rows = session().rows.map((row) => waitingRow(row.url));
  change({ rows });
  void probeLinks(rows.map((row) => row.url));
}

export function editLinks(): void {
  change({ step: 'input' });
}

export function setText(text: string): void {
  change({ text });
}

export function clickRowAt(position: number, shift: boolean): void {
  const { rows, cursor, anchor } = session();
  change(clickRow({ rows, cursor, anchor }, position, shift, hideHtml()));
}

export function pressSpaceInList(): void {
  const { rows, cursor, anchor } = session();
  change(pressSpace({ rows, cursor, anchor }, hideHtml()));
}

export function toggleAllRows(): void {
  change({ rows: toggleAllEligible(session().rows, hideHtml()) });
}

export function checkAllRows(checked: boolean): void {
  change({ rows: checkEligible(session().rows, hideHtml(), checked) });
}

// Cursor and anchor keep their positions.
export function removeRowAt(position: number): void {
  change({ rows: session().rows.filter((_row, at) => at !== position) });
}

export function setHideHtmlPages(hide: boolean): void {
  useBatchImportStore.getState().setHideHtmlPages(hide);
  if (hide) change({ rows: uncheckHtmlPages(session().rows) });
}

export function setFolderByHand(folder: string): void {
  change({ folder, folderByHand: true });
}

export function setQueue(queueId: string): void {
  change({ queueId });
}

// A chosen category moves the folder to its own unless the folder was set by hand.
export async function chooseCategory(categoryId: string | null): Promise<void> {
  change({ categoryId });
  if (session().folderByHand) return;
  const folder = await proposedFolder(categoryId);
  if (!session().folderByHand && session().categoryId === categoryId) change({ folder });
}

// A category created from the dialog becomes its category; the folder stays.
export function takeCreatedCategory(categoryId: string): void {
  change({ categoryId });
}

export function setAdding(adding: boolean): void {
  change({ adding });
}

// A new showing: the links that came with the intake (the new-download buffer before the batch buffer) go
// straight to review, trimmed and without repeats; without any the dialog asks for text.
function initialise(): void {
  const fromNewDownload = takeNewDownloadUrls();
  const fromBatch = takeBatchUrls();
  const taken = fromNewDownload.length > 0 ? fromNewDownload : fromBatch;
  endProbing();
  opening += 1;
  const own = opening;
  useBatchSession.setState(freshSession(), true);
  void proposedFolder(null)
    .catch(() => '')
    .then((folder) => {
      if (opening === own && !session().folderByHand) change({ folder });
    });
  if (taken.length === 0) return;
  const links = dedupeLinks(taken);
  change({ text: links.join('\n') });
  startReview(links);
}

// Follows the interface store: each showing, and each intake while shown, initialises the dialog once; hiding it
// ends the probing. Returns the function that stops following.
export function followBatchDialog(): () => void {
  let handledIntake = '';
  const look = () => {
    const { showBatchImportDialog: shown, urlIntakeNonce } = useUiStore.getState();
    if (!shown) {
      // A dialog that closes while adding has added: a failed add leaves it open and no longer adding.
      if (handledIntake !== '' && session().adding) rememberDownloadFolder(session().folder);
      if (handledIntake !== '') endProbing();
      handledIntake = '';
      return;
    }
    if (String(urlIntakeNonce) === handledIntake) return;
    handledIntake = String(urlIntakeNonce);
    initialise();
  };
  look();
  return useUiStore.subscribe((state, previous) => {
    if (
      state.showBatchImportDialog !== previous.showBatchImportDialog ||
      state.urlIntakeNonce !== previous.urlIntakeNonce
    )
      look();
  });
}

export function closeBatchDialog(): void {
  endProbing();
  useUiStore.getState().setShowBatchImportDialog(false);
}
