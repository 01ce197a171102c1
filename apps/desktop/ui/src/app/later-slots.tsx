import type { ConsoleSlotProps } from '@/features/layout/app-layout';

// Children of the root whose screens and dialogs come with later work: each keeps its place in the tree.
export function DevConsole(_props: ConsoleSlotProps) {
  return null;
}
export function NewDownloadDialog() {
  return null;
}
export function BatchImportDialog() {
  return null;
}
export function SettingsDialog() {
  return null;
}
export function CredentialPrompt() {
  return null;
}
