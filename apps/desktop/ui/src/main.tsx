import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@/app/styles.css';
import '@/i18n/i18n';
import { AppRoot } from '@/app/app-root';
import { RootProviders } from '@/app/root-providers';
import { restoreBeforeFirstRender } from '@/app/startup';

const root = document.getElementById('root');
if (root) {
  void restoreBeforeFirstRender().then(() =>
    createRoot(root).render(
      <StrictMode>
        <RootProviders>
          <AppRoot />
        </RootProviders>
      </StrictMode>,
    ),
  );
}
