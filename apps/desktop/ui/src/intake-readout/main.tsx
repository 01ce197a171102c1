import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@/app/styles.css';
import '@/i18n/i18n';
import { AppRoot } from '@/app/app-root';
import { RootProviders } from '@/app/root-providers';
import { restoreBeforeFirstRender } from '@/app/startup';
import { IntakeReadout } from '@/intake-readout/intake-readout';

// The interface as it starts in the program, with a read-out of the link intake for the browser tests.
const root = document.getElementById('root');
if (root) {
  void restoreBeforeFirstRender().then(() =>
    createRoot(root).render(
      <StrictMode>
        <RootProviders>
          <AppRoot />
          <IntakeReadout />
        </RootProviders>
      </StrictMode>,
    ),
  );
}
