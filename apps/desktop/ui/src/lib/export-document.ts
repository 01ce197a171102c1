import { postActionToWire, type WirePostAction } from '@/lib/contract/post-action';
import type { Download, Queue } from '@/lib/contract/records';

// The file Export data writes and Import data reads; its form is written down in docs/export-document.md.
export interface ExportedDownload {
  url: string;
  filename: string;
  destination: string;
  status: Download['status'];
  size: number | null;
  queue_id: string;
}

export interface ExportDocument {
  version: '1.0';
  exportedAt: string;
  downloads: ExportedDownload[];
  queues: ExportedQueue[];
}

// A queue as the back end writes its record.
export type ExportedQueue = Omit<Queue, 'post_action'> & { post_action: WirePostAction };

// Keys are written in this order: the object literals below fix it.
export function buildExportDocument(
  downloads: readonly Download[],
  queues: readonly Queue[],
  now: Date,
): ExportDocument {
  return {
    version: '1.0',
    exportedAt: now.toISOString(),
    downloads: downloads.map((record) => ({
      url: record.url,
      filename: record.filename,
      destination: record.destination,
      status: record.status,
      size: record.size,
      queue_id: record.queue_id,
    })),
    queues: queues.map((queue) => ({ ...queue, post_action: postActionToWire(queue.post_action) })),
  };
}

export function exportDocumentText(document: ExportDocument): string {
  return JSON.stringify(document, null, 2);
}
