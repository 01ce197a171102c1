import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import '@/app/styles.css';
import '@/i18n/i18n';
import { AppRoot } from '@/app/app-root';
import { RootProviders } from '@/app/root-providers';
import { restoreBeforeFirstRender } from '@/app/startup';
import { listenForShortcuts } from '@/app/window-shortcuts';

// Starts the interface in the page's root element once the stored lists are restored; the test pages pass a
// read-out of their own to render beside it.
export function mountInterface(beside?: ReactNode): void {
  const root = document.getElementById('root');
  if (!root) return;
  listenForShortcuts();
  void restoreBeforeFirstRender().then(() =>
    createRoot(root).render(
      <StrictMode>
        <RootProviders>
          <AppRoot />
          {beside}
        </RootProviders>
      </StrictMode>,
    ),
  );
}
