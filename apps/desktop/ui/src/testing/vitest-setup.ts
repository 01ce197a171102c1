import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// A wait for a condition ends as soon as it holds, so its bound costs a quiet machine nothing; it is wide enough for
// a machine that runs a build beside the tests.
configure({ asyncUtilTimeout: 15_000 });

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});
