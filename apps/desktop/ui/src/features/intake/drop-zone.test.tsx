import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { DropZone } from '@/features/intake/drop-zone';
import { useUiStore } from '@/stores/ui-store';

function drag(type: string, forms: Record<string, string> = { 'text/plain': 'https://a.example/1.iso' }): boolean {
  const event = new Event(type, { bubbles: true, cancelable: true }) as Event & { dataTransfer: unknown };
  event.dataTransfer = { types: Object.keys(forms), getData: (form: string) => forms[form] ?? '' };
  act(() => {
    window.dispatchEvent(event);
  });
  return event.defaultPrevented;
}

const overlayShown = () => screen.getByTestId('drop-overlay').getAttribute('aria-hidden') === 'false';

describe('the drop overlay', () => {
  it('stays while the drag moves between nested elements and goes with the last leave', () => {
    render(<DropZone onDrop={vi.fn()} />);
    expect(drag('dragenter')).toBe(true);
    drag('dragenter');
    drag('dragleave');
    expect(overlayShown()).toBe(true);
    drag('dragleave');
    expect(overlayShown()).toBe(false);
  });

  it('shows for a drag whose entry was missed, and not for data it cannot take', () => {
    render(<DropZone onDrop={vi.fn()} />);
    expect(drag('dragover', { 'application/x-moz-node': 'x' })).toBe(false);
    expect(overlayShown()).toBe(false);
    expect(drag('dragover')).toBe(true);
    expect(overlayShown()).toBe(true);
  });

  it('hands a drop its links, also none, and never shows during a row drag', () => {
    const onDrop = vi.fn();
    render(<DropZone onDrop={onDrop} />);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    drag('dragenter');
    expect(drag('drop', { 'text/uri-list': 'https://a.example/1.iso\nhttps://a.example/2.iso' })).toBe(true);
    expect(overlayShown()).toBe(false);
    drag('drop', { Files: '' });
    expect(onDrop.mock.calls).toEqual([[['https://a.example/1.iso', 'https://a.example/2.iso']], [[]]]);
    expect(console.warn).toHaveBeenCalledWith(
      '[Corvantile Downloader] drop produced no URLs',
      expect.objectContaining({ types: ['Files'] }),
    );
    act(() => useUiStore.getState().setIsDragging(true));
    drag('dragenter');
    expect(overlayShown()).toBe(false);
    act(() => useUiStore.getState().setIsDragging(false));
  });
});
