import { preloadDialogs } from '@/app/app-dialogs';
import { mountInterface } from '@/app/mount-interface';
import { IntakeReadout } from '@/intake-readout/intake-readout';

// The interface as it starts in the program, with a read-out of the link intake for the browser tests. The dialogs'
// code is loaded first: a dialog an intake opens then takes its links before the read-out looks.
void preloadDialogs().then(() => mountInterface(<IntakeReadout />));
