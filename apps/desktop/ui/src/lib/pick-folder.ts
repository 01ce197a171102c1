import { host } from '@/lib/host/host';

// The program's folder picker (one folder); undefined when nothing was chosen.
export async function pickFolder(title: string, startFolder?: string): Promise<string | undefined> {
  const [chosen] = await host().operation('dialog.open', {
    title,
    directory: true,
    multiple: false,
    ...(startFolder ? { default_path: startFolder } : {}),
  });
  return chosen;
}
