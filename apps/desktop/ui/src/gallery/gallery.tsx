import { useState } from 'react';
import { Button } from '@/components/ui/button';
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
} from '@/components/ui/dialog';
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu';
import { Icon } from '@/components/ui/icon';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Separator } from '@/components/ui/separator';
import { Slider } from '@/components/ui/slider';
import { Switch } from '@/components/ui/switch';
import { Popover, PopoverContent, PopoverTrigger } from '@/components/ui/popover';

const variants = ['default', 'destructive', 'outline', 'secondary', 'ghost', 'link'] as const;
const choices = Array.from({ length: 30 }, (_, index) => `Choice ${index + 1}`);

// Every shared component in one page, for the browser tests and for looking at them.
export function Gallery() {
  const [limit, setLimit] = useState([1024]);
  const [commits, setCommits] = useState<number[]>([]);
  const [checked, setChecked] = useState(true);
  return (
    <main data-testid="gallery" className="flex flex-col gap-6 p-6">
      <section className="flex flex-wrap gap-2">
        {variants.map((variant) => (
          <Button key={variant} variant={variant}>
            {variant}
          </Button>
        ))}
        <Button disabled data-testid="disabled-button">
          disabled
        </Button>
        <Button size="icon" variant="outline" aria-label="icon button">
          <Icon name="cog" />
        </Button>
      </section>
      <section className="flex max-w-md flex-col gap-2">
        <Label htmlFor="gallery-input">Input</Label>
        <Input id="gallery-input" placeholder="https://example.com/file.zip" />
        <div className="flex items-center gap-2">
          <Switch id="gallery-switch" data-testid="switch" />
          <Label htmlFor="gallery-switch">Switch</Label>
        </div>
        <Slider
          data-testid="slider"
          min={0}
          max={10240}
          step={64}
          value={limit}
          onValueChange={setLimit}
          onValueCommit={(value) => setCommits((list) => [...list, value[0] ?? -1])}
        />
        <output data-testid="slider-value">{limit[0]}</output>
        <output data-testid="slider-commits">{commits.join(',')}</output>
      </section>
      <Separator />
      <section className="flex max-w-md flex-col gap-2">
        <Select defaultValue="Choice 1">
          <SelectTrigger data-testid="select-trigger">
            <SelectValue />
          </SelectTrigger>
          <SelectContent data-testid="select-content">
            {choices.map((choice) => (
              <SelectItem key={choice} value={choice}>
                {choice}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </section>
      <section className="flex gap-2">
        <Dialog>
          <DialogTrigger asChild>
            <Button data-testid="open-dialog">Dialog</Button>
          </DialogTrigger>
          <DialogContent data-testid="dialog">
            <DialogHeader>
              <DialogTitle>Remove download</DialogTitle>
              <DialogDescription>Remove “debian-12.iso” from the download list?</DialogDescription>
            </DialogHeader>
            <DialogFooter data-testid="dialog-footer">
              <Button variant="ghost" data-testid="footer-first">
                Cancel
              </Button>
              <Button variant="destructive" data-testid="footer-last">
                Remove
              </Button>
            </DialogFooter>
          </DialogContent>
        </Dialog>
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button data-testid="open-menu">Menu</Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent>
            <DropdownMenuItem>New download</DropdownMenuItem>
            <DropdownMenuCheckboxItem checked={checked} onCheckedChange={setChecked} data-testid="menu-check">
              Minimize to tray
            </DropdownMenuCheckboxItem>
            <DropdownMenuSeparator />
            <DropdownMenuSub>
              <DropdownMenuSubTrigger data-testid="submenu-trigger">Queues</DropdownMenuSubTrigger>
              <DropdownMenuSubContent>
                <DropdownMenuItem>Default</DropdownMenuItem>
              </DropdownMenuSubContent>
            </DropdownMenuSub>
          </DropdownMenuContent>
        </DropdownMenu>
        <Popover>
          <PopoverTrigger asChild>
            <Button variant="outline">Popover</Button>
          </PopoverTrigger>
          <PopoverContent>Time until scheduled start</PopoverContent>
        </Popover>
      </section>
      <section className="flex gap-2">
        <span data-testid="icon-plain">
          <Icon name="x" />
        </span>
        <span data-testid="icon-titled">
          <Icon name="x" title="Close" />
        </span>
        <span data-testid="icon-thin">
          <Icon name="cloud-download" strokeWidth={1.5} />
        </span>
      </section>
    </main>
  );
}
