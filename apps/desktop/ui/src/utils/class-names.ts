import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

// Joins style classes; a caller's classes win over a component's own.
export function cn(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}
