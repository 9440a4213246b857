import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// boot.ts runs on import: each case takes a fresh copy, with the front-end itself replaced.
describe('the start of the page', () => {
  const started = vi.fn();
  let frame: FrameRequestCallback | undefined;

  beforeEach(() => {
    vi.resetModules();
    started.mockClear();
    frame = undefined;
    vi.doMock('./main', () => {
      started();
      return {};
    });
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
      frame = callback;
      return 1;
    });
  });
  afterEach(() => {
    vi.doUnmock('./main');
    vi.restoreAllMocks();
  });

  it('reads the front-end only after the loading logo had its frame', async () => {
    await import('./boot');
    await new Promise((done) => setTimeout(done, 20));
    expect(started).not.toHaveBeenCalled();
    frame?.(0);
    await vi.waitFor(() => expect(started).toHaveBeenCalledOnce());
  });

  it('reads it at once on a hidden page, which draws no frames', async () => {
    vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    await import('./boot');
    await vi.waitFor(() => expect(started).toHaveBeenCalledOnce());
    expect(frame).toBeUndefined();
  });
});
