performance.mark('interface-start');
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@/app/styles.css';
import '@/i18n/i18n';
import { AppRoot } from '@/app/app-root';
import { RootProviders } from '@/app/root-providers';
import { restoreBeforeFirstRender } from '@/app/startup';
import { BenchList } from '@/bench/bench-list';

// The interface as it starts in the program, with a plain list of rows so that the bench can see the list paint.
const root = document.getElementById('root');
if (root) {
  void restoreBeforeFirstRender().then(() =>
    createRoot(root).render(
      <StrictMode>
        <RootProviders>
          <AppRoot />
          <BenchList />
        </RootProviders>
      </StrictMode>,
    ),
  );
}
