import { useTranslation } from 'react-i18next';
import { Dialog, DialogContent, DialogTitle } from '@/components/ui/dialog';
import { useUiStore } from '@/stores/ui-store';
import { AboutPanel } from '@/features/updates/about-panel';

// The About view on its own, opened from the application menu.
export function AboutDialog() {
  const { t } = useTranslation();
  const open = useUiStore((state) => state.showAboutDialog);
  return (
    <Dialog open={open} onOpenChange={(next) => useUiStore.getState().setShowAboutDialog(next)}>
      <DialogContent className="max-w-[32rem]" aria-describedby={undefined}>
        <DialogTitle className="sr-only">{t('shell.about')}</DialogTitle>
        <AboutPanel />
      </DialogContent>
    </Dialog>
  );
}
