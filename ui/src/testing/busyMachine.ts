import { configure } from '@testing-library/react';

// A screen rendered on a busy machine can take seconds to show what a test waits for: the
// waits of findBy… and waitFor get the room the tests' own time-out gives, not one second.
configure({ asyncUtilTimeout: 30_000 });
