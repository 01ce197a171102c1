import { MainArea } from '@/features/downloads/main-area';

// Children of the root whose screens and dialogs come with later work: each keeps its place in the tree.
export function AppLayout() {
  return (
    <main id="app-layout" className="bg-background text-foreground h-screen">
      <MainArea />
    </main>
  );
}
export function DropZone() {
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
export function QueueManagerDialog() {
  return null;
}
export function AboutDialog() {
  return null;
}
export function CredentialPrompt() {
  return null;
}
