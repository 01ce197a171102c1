import type { Settings } from '@/stores/settings-store';

// What every tab that edits the working copy is given.
export interface WorkingCopyProps {
  working: Settings;
  edit(changes: Partial<Settings>): void;
}
