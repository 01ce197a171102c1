import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { DialogFooter } from '@/components/ui/dialog';
import { Label } from '@/components/ui/label';
import { closeBatchDialog, setText, startReview, useBatchSession } from '@/features/batch-import/batch-session';
import { dedupeLinks } from '@/lib/batch-links';
import { extractUrls } from '@/utils/extract-urls';

export function BatchInputStep() {
  const { t } = useTranslation();
  const text = useBatchSession((state) => state.text);
  const links = useMemo(() => dedupeLinks(extractUrls(text)), [text]);
  return (
    <>
      <div className="flex min-h-0 flex-1 flex-col gap-2">
        <Label htmlFor="batch-links">{t('batchImport.links')}</Label>
        <textarea
          id="batch-links"
          dir="ltr"
          value={text}
          placeholder={t('batchImport.linksPlaceholder')}
          onChange={(event) => setText(event.target.value)}
          className="min-h-[240px] flex-1 resize-none rounded-md border border-dark-200 bg-white px-3 py-2 font-mono text-sm text-dark-800 placeholder:text-dark-400 focus:border-primary-300 focus:ring-2 focus:ring-primary-300 focus:outline-none dark:border-dark-700 dark:bg-dark-750 dark:text-dark-100"
        />
        <p className="text-sm text-dark-500 dark:text-dark-400" data-testid="batch-found">
          {t('batchImport.foundUrls', { n: links.length })}
        </p>
      </div>
      <DialogFooter>
        <Button type="button" variant="secondary" onClick={closeBatchDialog}>
          {t('common.cancel')}
        </Button>
        <Button type="button" disabled={links.length === 0} onClick={() => startReview(links)}>
          {t('batchImport.review')}
        </Button>
      </DialogFooter>
    </>
  );
}
