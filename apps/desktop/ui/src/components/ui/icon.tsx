import type { SVGProps } from 'react';
import { iconTable, type IconName } from '@/components/ui/icon-table';

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, 'ref'> {
  name: IconName;
  strokeWidth?: number;
  // A text for assistive technology; without it the icon is hidden from it.
  title?: string;
}

// A named outline pictogram: 20 px by default, lines in the current text colour.
export function Icon({ name, className = 'size-5', strokeWidth = 2, title, ...rest }: IconProps) {
  const Drawing = iconTable[name];
  const labelled = title ? { role: 'img', 'aria-label': title } : { 'aria-hidden': true };
  return (
    <Drawing
      {...rest}
      {...labelled}
      className={className}
      strokeWidth={strokeWidth}
      absoluteStrokeWidth={false}
      fill="none"
      stroke="currentColor"
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      {title ? <title>{title}</title> : null}
    </Drawing>
  );
}
