import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@/app/styles.css';
import { i18n } from '@/i18n/i18n';
import { applyLanguage } from '@/i18n/languages';
import { RootProviders } from '@/app/root-providers';
import { Gallery } from '@/gallery/gallery';

// ?lang=ar shows the gallery in Arabic, right to left.
const language = applyLanguage(new URLSearchParams(window.location.search).get('lang') ?? 'en');
void i18n.changeLanguage(language.code);

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <RootProviders>
        <Gallery />
      </RootProviders>
    </StrictMode>,
  );
}
