import type { ComponentProps } from 'react';
import * as Menu from 'radix-ui/context-menu';
import { Icon } from '@/components/ui/icon';
import { menuCheckRow, menuIndicator, menuLabel, menuPanel, menuRow } from '@/components/ui/menu-styles';
import { cn } from '@/utils/class-names';
import { SubmenuChevron } from '@/components/ui/submenu-chevron';

export const ContextMenu = Menu.Root;
export const ContextMenuTrigger = Menu.Trigger;
export const ContextMenuGroup = Menu.Group;
export const ContextMenuSub = Menu.Sub;
export const ContextMenuRadioGroup = Menu.RadioGroup;

const highlighted = 'focus:bg-accent focus:text-accent-foreground';

export function ContextMenuContent({ className, ...props }: ComponentProps<typeof Menu.Content>) {
  return (
    <Menu.Portal>
      <Menu.Content className={cn(menuPanel, className)} {...props} />
    </Menu.Portal>
  );
}

export function ContextMenuItem({
  className,
  inset,
  ...props
}: ComponentProps<typeof Menu.Item> & { inset?: boolean }) {
  return <Menu.Item className={cn(menuRow, highlighted, inset && 'ps-8', className)} {...props} />;
}

export function ContextMenuCheckboxItem({ className, children, ...props }: ComponentProps<typeof Menu.CheckboxItem>) {
  return (
    <Menu.CheckboxItem className={cn(menuCheckRow, highlighted, className)} {...props}>
      <span className={menuIndicator}>
        <Menu.ItemIndicator>
          <Icon name="check" className="size-4" />
        </Menu.ItemIndicator>
      </span>
      {children}
    </Menu.CheckboxItem>
  );
}

export function ContextMenuRadioItem({ className, children, ...props }: ComponentProps<typeof Menu.RadioItem>) {
  return (
    <Menu.RadioItem className={cn(menuCheckRow, highlighted, className)} {...props}>
      <span className={menuIndicator}>
        <Menu.ItemIndicator>
          <span className="block size-2 rounded-full bg-current" />
        </Menu.ItemIndicator>
      </span>
      {children}
    </Menu.RadioItem>
  );
}

export function ContextMenuLabel({
  className,
  inset,
  ...props
}: ComponentProps<typeof Menu.Label> & { inset?: boolean }) {
  return <Menu.Label className={cn(menuLabel, 'text-foreground', inset && 'ps-8', className)} {...props} />;
}

export function ContextMenuSeparator({ className, ...props }: ComponentProps<typeof Menu.Separator>) {
  return <Menu.Separator className={cn('-mx-1 my-1 h-px bg-border', className)} {...props} />;
}

export function ContextMenuSubTrigger({
  className,
  inset,
  children,
  ...props
}: ComponentProps<typeof Menu.SubTrigger> & { inset?: boolean }) {
  return (
    <Menu.SubTrigger
      className={cn(
        menuRow,
        highlighted,
        'data-[state=open]:bg-accent data-[state=open]:text-accent-foreground',
        inset && 'ps-8',
        className,
      )}
      {...props}
    >
      {children}
      <SubmenuChevron />
    </Menu.SubTrigger>
  );
}

export function ContextMenuSubContent({ className, ...props }: ComponentProps<typeof Menu.SubContent>) {
  return (
    <Menu.Portal>
      <Menu.SubContent className={cn(menuPanel, className)} {...props} />
    </Menu.Portal>
  );
}
