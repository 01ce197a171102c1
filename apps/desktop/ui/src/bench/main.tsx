performance.mark('interface-start');
import { mountInterface } from '@/app/mount-interface';
import { exposeLinkSearch } from '@/bench/link-search-timing';
import { markFirstRows } from '@/bench/first-rows-mark';

// The interface as it starts in the program, with a mark for the moment the list shows its first rows.
markFirstRows();
exposeLinkSearch();
mountInterface();
