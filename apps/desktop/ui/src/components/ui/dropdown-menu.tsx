import type { ComponentProps } from 'react';
import * as Menu from 'radix-ui/dropdown-menu';
import { Icon } from '@/components/ui/icon';
import { menuCheckRow, menuIndicator, menuLabel, menuPanel, menuRow } from '@/components/ui/menu-styles';
import { cn } from '@/utils/class-names';
import { SubmenuChevron } from '@/components/ui/submenu-chevron';

export const DropdownMenu = Menu.Root;
export const DropdownMenuTrigger = Menu.Trigger;
export const DropdownMenuGroup = Menu.Group;
export const DropdownMenuSub = Menu.Sub;
export const DropdownMenuRadioGroup = Menu.RadioGroup;

const highlighted = 'transition-colors focus:bg-accent focus:text-accent-foreground';

export function DropdownMenuContent({ className, sideOffset = 4, ...props }: ComponentProps<typeof Menu.Content>) {
  return (
    <Menu.Portal>
      <Menu.Content sideOffset={sideOffset} className={cn(menuPanel, className)} {...props} />
    </Menu.Portal>
  );
}

export function DropdownMenuItem({
  className,
  inset,
  ...props
}: ComponentProps<typeof Menu.Item> & { inset?: boolean }) {
  return <Menu.Item className={cn(menuRow, highlighted, inset && 'ps-8', className)} {...props} />;
}

export function DropdownMenuCheckboxItem({ className, children, ...props }: ComponentProps<typeof Menu.CheckboxItem>) {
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

export function DropdownMenuRadioItem({ className, children, ...props }: ComponentProps<typeof Menu.RadioItem>) {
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

export function DropdownMenuLabel({
  className,
  inset,
  ...props
}: ComponentProps<typeof Menu.Label> & { inset?: boolean }) {
  return <Menu.Label className={cn(menuLabel, inset && 'ps-8', className)} {...props} />;
}

export function DropdownMenuSeparator({ className, ...props }: ComponentProps<typeof Menu.Separator>) {
  return <Menu.Separator className={cn('-mx-1 my-1 h-px bg-muted', className)} {...props} />;
}

export function DropdownMenuSubTrigger({
  className,
  inset,
  children,
  ...props
}: ComponentProps<typeof Menu.SubTrigger> & { inset?: boolean }) {
  return (
    <Menu.SubTrigger
      className={cn(menuRow, highlighted, 'data-[state=open]:bg-accent', inset && 'ps-8', className)}
      {...props}
    >
      {children}
      <SubmenuChevron />
    </Menu.SubTrigger>
  );
}

export function DropdownMenuSubContent({ className, ...props }: ComponentProps<typeof Menu.SubContent>) {
  return (
    <Menu.Portal>
      <Menu.SubContent className={cn(menuPanel, 'shadow-lg', className)} {...props} />
    </Menu.Portal>
  );
}
