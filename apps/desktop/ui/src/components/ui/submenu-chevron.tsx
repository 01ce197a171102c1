import * as Direction from 'radix-ui/direction';
import { Icon } from '@/components/ui/icon';

// The arrow of a sub-menu's row points where the sub-menu opens: to the end side. It is drawn as the icon of
// that side rather than turned by CSS, so that no engine's handling of transforms on SVG can leave it unturned.
export function SubmenuChevron() {
  const rtl = Direction.useDirection() === 'rtl';
  return (
    <Icon
      name={rtl ? 'chevron-left' : 'chevron-right'}
      data-testid="submenu-chevron"
      data-points={rtl ? 'left' : 'right'}
      className="ms-auto size-4"
    />
  );
}
