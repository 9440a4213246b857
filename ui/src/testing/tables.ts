import { loadTable } from '../i18n';

// Tests switch languages and compare texts at once: every table is there from the start.
await Promise.all([loadTable('nl'), loadTable('es')]);
