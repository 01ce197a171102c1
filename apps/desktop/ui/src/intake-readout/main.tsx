import { mountInterface } from '@/app/mount-interface';
import { IntakeReadout } from '@/intake-readout/intake-readout';

// The interface as it starts in the program, with a read-out of the link intake for the browser tests.
mountInterface(<IntakeReadout />);
