performance.mark('interface-start');
import { mountInterface } from '@/app/mount-interface';
import { BenchList } from '@/bench/bench-list';

// The interface as it starts in the program, with a plain list of rows so that the bench can see the list paint.
mountInterface(<BenchList />);
