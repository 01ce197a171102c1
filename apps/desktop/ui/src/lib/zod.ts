import { z } from 'zod';

// The page's security policy allows no eval, so zod is told not to compile its fast path: otherwise its first
// object parse probes `new Function`, which the policy reports as a violation at every start.
z.config({ jitless: true });

export { z };
