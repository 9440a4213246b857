import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  chromiumForFile,
  startCore,
  startUpdateService,
  updateTestKit,
  type Core,
  type UpdateService,
} from './support';

const chromium = chromiumForFile();

describe('the Updates panel against a loopback update service', () => {
  let updates: UpdateService;
  let core: Core;

  beforeAll(async () => {
    updates = await startUpdateService('offer');
    updates.notes = 'Faster start.\nClearer errors.';
    core = await startCore({ updates: updates.base });
  });

  afterAll(async () => {
    await core?.stop();
    await updates?.close();
  });

  it('offers the new version, keeps it through a failed check and drops it when none is offered', async () => {
    const browser = await chromium.open();
    const { page } = browser;
    await page.goto(core.url);

    // The first check runs by itself a few seconds after the frame is drawn.
    const badge = page.locator('.update-badge');
    await badge.waitFor();
    await expect.poll(() => badge.textContent()).toBe('Update available: v0.1.2');
    expect(updates.paths[0]).toMatch(/^\/api\/updates\/[^/]+\/[^/]+\/0\.1\.1$/);

    await badge.click();
    await page.locator('main h1').filter({ hasText: 'Updates' }).waitFor();
    const panel = page.locator('.updates');
    await expect
      .poll(() => panel.locator('.update-version').textContent())
      .toBe('Version 0.1.2 is available.');
    await expect
      .poll(() => panel.locator('.update-notes').textContent())
      .toBe('Faster start.\nClearer errors.');
    const main = panel.getByRole('button', { name: 'Update and restart' });
    await expect.poll(() => main.isEnabled()).toBe(true);

    // A failing service: the offer stays, with the grey line under it.
    updates.mode = 'broken';
    await panel.getByRole('button', { name: 'Check for updates' }).click();
    await panel.getByText('Could not check for updates right now.').waitFor();
    await expect
      .poll(() => panel.locator('.update-version').textContent())
      .toBe('Version 0.1.2 is available.');
    await expect.poll(() => badge.count()).toBe(1);

    // No update any more: the badge goes and the panel says so.
    updates.mode = 'none';
    await panel.getByRole('button', { name: 'Check for updates' }).click();
    await panel.getByText('Quillory is up to date.').waitFor();
    await expect.poll(() => badge.count()).toBe(0);
    await expect
      .poll(() => panel.getByText('Could not check for updates right now.').count())
      .toBe(0);
    expect(browser.errors).toEqual([]);
  });
});

// A package the test key signed: a launcher of quillory-next, which keeps the download of a
// sanitizer build short. Returns its bytes and the signature as the update service sends it.
function signedLauncher(kit: { key: string; next: string }): { bytes: Buffer; signature: string } {
  const dir = mkdtempSync(join(tmpdir(), 'quillory-package-'));
  try {
    const file = join(dir, 'quillory');
    writeFileSync(file, `#!/bin/sh\nexec '${kit.next}' "$@"\n`);
    // The signed comment names the release on offer; the updater refuses a package without it.
    const arches: Record<string, string> = { x64: 'x86_64', arm64: 'aarch64' };
    const arch = arches[process.arch] ?? process.arch;
    execFileSync(
      'minisign',
      ['-S', '-s', kit.key, '-m', file, '-t', `version:0.1.2 platform:linux-${arch}`],
      { stdio: 'ignore' },
    );
    return {
      bytes: readFileSync(file),
      signature: readFileSync(`${file}.minisig`).toString('base64'),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const kit = updateTestKit();

// Needs a build configured with the update test key (`make test` makes one).
describe.skipIf(kit === null)('installing an update from the Updates panel', () => {
  let updates: UpdateService;
  let core: Core;
  let signed: { bytes: Buffer; signature: string };

  beforeAll(async () => {
    signed = signedLauncher(kit!);
    updates = await startUpdateService('offer');
    updates.signature = signed.signature;
    // Installing replaces the program: the core runs a copy of its own.
    core = await startCore({ updates: updates.base, ownCopy: true });
  });

  afterAll(async () => {
    await core?.stop();
    await updates?.close();
  });

  it('refuses a package that does not match its signature, then installs a signed one and restarts into it', async () => {
    const browser = await chromium.open();
    const { page } = browser;
    await page.goto(core.url);
    const badge = page.locator('.update-badge');
    await badge.waitFor();
    await badge.click();
    const panel = page.locator('.updates');
    const main = panel.getByRole('button', { name: 'Update and restart' });
    await main.waitFor();
    const program = readFileSync(core.executable);

    // One changed byte: the signature no longer matches and nothing is installed.
    const tampered = Buffer.from(signed.bytes);
    tampered[tampered.length - 3] ^= 1;
    updates.package = tampered;
    await main.click();
    // The updater's own reason shows beside the button, not a failed check.
    await panel.getByText("✗ The update's signature is not valid").waitFor();
    await expect
      .poll(() => panel.getByText('Could not check for updates right now.').count())
      .toBe(0);
    await expect.poll(() => main.isEnabled()).toBe(true);
    await expect
      .poll(() => panel.locator('.update-version').textContent())
      .toBe('Version 0.1.2 is available.');
    expect(readFileSync(core.executable).equals(program)).toBe(true);
    // The same program still answers on its first address.
    expect((await core.invoke('list_sites')).status).toBe(200);
    expect(updates.paths.filter((p) => p.startsWith('/download/')).length).toBeGreaterThan(0);

    // The signed package: installed over the program, which restarts as the new version.
    updates.package = signed.bytes;
    const restarted = core.nextAddress();
    await main.click();
    const address = await restarted;
    expect(readFileSync(core.executable).equals(signed.bytes)).toBe(true);
    expect(await core.invoke('plugin:updater|check')).toEqual({ status: 200, body: null });
    expect(updates.paths.at(-1)).toMatch(/^\/api\/updates\/[^/]+\/[^/]+\/0\.1\.2$/);

    // The old page lost its program; the new address serves the frame again. The old page is
    // left first: a call it still had on its way fails, late on a busy machine, and is not the
    // new page's.
    await page.goto('about:blank');
    browser.errors.length = 0;
    await page.goto(address);
    await page.locator('main h1').filter({ hasText: 'Dashboard' }).waitFor();
    expect(browser.errors).toEqual([]);
  });
});
