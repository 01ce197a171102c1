import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '@/i18n/i18n';
import { CategoryDialog } from '@/components/category-dialog';
import { useCategoriesStore } from '@/stores/categories-store';
import { user } from '@/testing/user';

const music = '00000000-0000-0000-0000-000000000001';

beforeEach(() => {
  useCategoriesStore.getState().resetToDefaults();
});

describe('the category dialog', () => {
  it('creates a category with the typed name kept as typed, parsed extensions and no folder, and names its id', async () => {
    const created = vi.fn();
    const onOpenChange = vi.fn();
    render(<CategoryDialog open onOpenChange={onOpenChange} onCategoryCreated={created} />);
    const create = screen.getByRole('button', { name: 'Create category' }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: '   ' } });
    expect(create.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: '   Tapes ' } });
    fireEvent.change(screen.getByLabelText('File extensions'), { target: { value: '.MP3, wav ,, .Ogg' } });
    await user.click(screen.getByRole('radio', { name: 'Puzzle' }));
    await user.click(create);
    const [id] = created.mock.calls[0] as [string];
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(useCategoriesStore.getState().categories.get(id)).toEqual({
      id,
      name: '   Tapes ',
      icon: 'puzzle',
      color: '#49ab84',
      extensions: ['mp3', 'wav', 'ogg'],
    });
  });

  it('edits a category in place, and an emptied folder field removes its folder', async () => {
    useCategoriesStore.getState().updateCategory(music, { customPath: '~/Music' });
    const editCategory = useCategoriesStore.getState().categories.get(music);
    render(<CategoryDialog open onOpenChange={() => undefined} editCategory={editCategory} />);
    expect((screen.getByLabelText('File extensions') as HTMLInputElement).value).toBe(
      'mp3, wav, flac, aac, m4a, ogg, wma',
    );
    expect(screen.getByRole('radio', { name: 'Music note' }).getAttribute('aria-checked')).toBe('true');
    await user.clear(screen.getByLabelText('Custom download path (optional)'));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    const saved = useCategoriesStore.getState().categories.get(music);
    expect(saved && 'customPath' in saved).toBe(false);
    expect(saved?.icon).toBe('music-note');
    expect([...useCategoriesStore.getState().categories.keys()][0]).toBe(music);
  });
});
