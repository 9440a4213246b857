import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

// A registration names the command and then its mode: `table.add("list_sites", Mode::sync,`
// or a table entry `{"list_sites", Mode::sync, ...}`, either of them possibly broken over
// lines. Plug-in commands ("plugin:event|listen") are the shell's, not the core's.
const REGISTRATION = /(?:\badd\(|\{)\s*"([a-z0-9_]+)"\s*,\s*Mode::/g;

export function commandsIn(source: string): string[] {
  return [...source.matchAll(REGISTRATION)].map((m) => m[1]);
}

// Every command the core's sources register, sorted.
export function registeredCommands(srcDir: string): string[] {
  const names = new Set<string>();
  const files = readdirSync(srcDir, { recursive: true, encoding: 'utf8' });
  for (const file of files) {
    if (!/\.(cpp|h)$/.test(file)) continue;
    for (const name of commandsIn(readFileSync(join(srcDir, file), 'utf8'))) names.add(name);
  }
  return [...names].sort();
}
