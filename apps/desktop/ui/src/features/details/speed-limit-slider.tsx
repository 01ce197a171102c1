import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '@/components/ui/icon';
import { Slider } from '@/components/ui/slider';
import { commitOwnSpeedLimit } from '@/features/details/details-commands';
import { limitKilobytes, limitText } from '@/features/details/detail-texts';
import type { DownloadRecord } from '@/stores/download-record';

export const sliderMaxKb = 10240;
export const sliderStepKb = 64;

// The download's own limit: the text follows the thumb, the limit is sent when the thumb is let go.
export function SpeedLimitSlider({ download }: { download: DownloadRecord }) {
  const { t } = useTranslation();
  const [kilobytes, setKilobytes] = useState(() => limitKilobytes(download.speed_limit));
  // The slider follows the stored limit whenever that changes.
  const [storedLimit, setStoredLimit] = useState(download.speed_limit);
  if (storedLimit !== download.speed_limit) {
    setStoredLimit(download.speed_limit);
    setKilobytes(limitKilobytes(download.speed_limit));
  }
  const commit = async (value: number) => {
    const held = await commitOwnSpeedLimit(download, value);
    if (!held) setKilobytes(limitKilobytes(download.speed_limit));
  };
  return (
    <div className="grid gap-3">
      <div className="flex items-center justify-between gap-2 text-sm">
        <span id="details-limit-label" className="flex items-center gap-2 font-medium">
          <Icon name="adjustments" className="size-4" />
          {t('downloadItem.speedLimit')}
        </span>
        <span data-testid="details-limit-text" dir="ltr" className="text-muted-foreground">
          {limitText(kilobytes, t)}
        </span>
      </div>
      <Slider
        aria-labelledby="details-limit-label"
        min={0}
        max={sliderMaxKb}
        step={sliderStepKb}
        value={[kilobytes]}
        onValueChange={([value]) => setKilobytes(value ?? kilobytes)}
        onValueCommit={([value]) => void commit(value ?? kilobytes)}
      />
      <p className="text-xs text-muted-foreground">{t('downloadInfo.speedLimitHint')}</p>
    </div>
  );
}
