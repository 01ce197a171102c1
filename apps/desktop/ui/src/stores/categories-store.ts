import { create } from 'zustand';

// The categories downloads are filed under, as the list and its bars read them.
export interface Category {
  id: string;
  name: string;
  icon: string;
  color: string;
  extensions: string[];
  customPath?: string;
}

export interface CategoriesState {
  categories: ReadonlyMap<string, Category>;
  selectedCategoryId: string | null;
  setSelectedCategory(id: string | null): void;
}

export const useCategoriesStore = create<CategoriesState>()((set) => ({
  categories: new Map(),
  selectedCategoryId: null,
  setSelectedCategory: (id) => set({ selectedCategoryId: id }),
}));
