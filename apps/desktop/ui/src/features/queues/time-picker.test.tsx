import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import '@/i18n/i18n';
import { shownTime, stepHour, stepMinute, timeParts, timeValue, type TimeParts } from '@/features/queues/time-of-day';
import { TimePicker } from '@/features/queues/time-picker';
import { user } from '@/testing/user';

describe('times of day', () => {
  it.each<[string | null, TimeParts, string]>([
    ['00:00', { hour: 12, minute: 0, period: 'AM' }, '12:00 AM'],
    ['00:30', { hour: 12, minute: 30, period: 'AM' }, '12:30 AM'],
    ['09:30:00', { hour: 9, minute: 30, period: 'AM' }, '9:30 AM'],
    ['12:00', { hour: 12, minute: 0, period: 'PM' }, '12:00 PM'],
    ['18:05', { hour: 6, minute: 5, period: 'PM' }, '6:05 PM'],
    ['23:59:59', { hour: 11, minute: 59, period: 'PM' }, '11:59 PM'],
  ])('%s reads as %o and shows as %s', (value, parts, shown) => {
    expect(timeParts(value)).toEqual(parts);
    expect(shownTime(value ?? '')).toBe(shown);
  });

  it.each<[TimeParts, string]>([
    [{ hour: 12, minute: 0, period: 'AM' }, '00:00'],
    [{ hour: 12, minute: 30, period: 'AM' }, '00:30'],
    [{ hour: 12, minute: 0, period: 'PM' }, '12:00'],
    [{ hour: 11, minute: 5, period: 'PM' }, '23:05'],
    [{ hour: 1, minute: 0, period: 'AM' }, '01:00'],
  ])('%o is written %s', (parts, value) => {
    expect(timeValue(parts)).toBe(value);
  });

  it('takes the current hour without a value, and steps wrap', () => {
    expect(timeParts(null, new Date(2026, 0, 1, 0, 40))).toEqual({ hour: 12, minute: 0, period: 'AM' });
    expect(timeParts(null, new Date(2026, 0, 1, 13, 40))).toEqual({ hour: 1, minute: 0, period: 'PM' });
    expect([stepHour(12, 1), stepHour(1, -1), stepHour(5, 1)]).toEqual([1, 12, 6]);
    expect([stepMinute(58, 1), stepMinute(55, 1), stepMinute(3, -1), stepMinute(0, -1), stepMinute(10, 1)]).toEqual([
      0, 0, 55, 55, 15,
    ]);
  });
});

function Picker({ initial, seen }: { initial: string | null; seen: Array<string | null> }) {
  const [value, setValue] = useState(initial);
  return (
    <TimePicker
      value={value}
      placeholder="Start automatically at…"
      onChange={(next) => {
        seen.push(next);
        setValue(next);
      }}
    />
  );
}

const trigger = () => screen.getByRole('button', { name: /AM|PM|Start automatically/ });

describe('the time picker', () => {
  it('sets 12 AM as 00:00 and 12 PM as 12:00 from the keyboard, and Clear brings the placeholder back', async () => {
    const seen: Array<string | null> = [];
    render(<Picker initial="09:30:00" seen={seen} />);
    expect(trigger().textContent).toBe('9:30 AM');
    await user.click(trigger());
    const hours = screen.getByRole('textbox', { name: 'Hours' });
    fireEvent.keyDown(hours, { key: 'ArrowUp' });
    fireEvent.keyDown(hours, { key: 'ArrowUp' });
    fireEvent.keyDown(hours, { key: 'ArrowUp' });
    expect((hours as HTMLInputElement).value).toBe('12');
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Minutes' }), { key: 'ArrowDown' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Minutes' }), { target: { value: '0' } });
    await user.click(screen.getByRole('button', { name: 'Set Time' }));
    expect(seen).toEqual(['00:00']);
    expect(screen.queryByRole('textbox', { name: 'Hours' })).toBeNull();
    expect(trigger().textContent).toBe('12:00 AM');

    await user.click(trigger());
    await user.click(screen.getByRole('button', { name: 'AM or PM' }));
    await user.click(screen.getByRole('button', { name: 'Set Time' }));
    await user.click(trigger());
    await user.click(screen.getByRole('button', { name: 'Clear' }));
    expect(seen).toEqual(['00:00', '12:00', null]);
    expect(trigger().textContent).toBe('Start automatically at…');
  });

  it('reads typed boxes clamped, presets only set the parts, and closing another way changes nothing', async () => {
    const seen: Array<string | null> = [];
    render(<Picker initial={null} seen={seen} />);
    await user.click(trigger());
    const hours = screen.getByRole('textbox', { name: 'Hours' }) as HTMLInputElement;
    const minutes = screen.getByRole('textbox', { name: 'Minutes' }) as HTMLInputElement;
    fireEvent.change(hours, { target: { value: '27' } });
    fireEvent.change(minutes, { target: { value: 'x' } });
    expect([hours.value, minutes.value]).toEqual(['12', '00']);
    fireEvent.change(minutes, { target: { value: '75' } });
    expect(minutes.value).toBe('59');
    expect(screen.getAllByRole('button', { name: /^\d+ [AP]M$/ }).map((button) => button.textContent)).toEqual([
      '6 AM',
      '9 AM',
      '12 PM',
      '6 PM',
      '9 PM',
      '11 PM',
      '12 AM',
      '3 AM',
    ]);
    await user.click(screen.getByRole('button', { name: '6 PM' }));
    expect(seen).toEqual([]);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('textbox', { name: 'Hours' })).toBeNull();
    expect(seen).toEqual([]);
    await user.click(trigger());
    await user.click(screen.getByRole('button', { name: '6 PM' }));
    await user.click(screen.getByRole('button', { name: 'Set Time' }));
    expect(seen).toEqual(['18:00']);
  });
});
