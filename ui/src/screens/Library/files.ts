export const PASSAGE_LIMIT = 500;

// Passages are shown up to 500 characters (code points), with "…" when there is more.
export function shortPassage(text: string): string {
  const chars = Array.from(text);
  return chars.length > PASSAGE_LIMIT ? `${chars.slice(0, PASSAGE_LIMIT).join('')}…` : text;
}

export function isPdf(name: string): boolean {
  return name.toLowerCase().endsWith('.pdf');
}

// Standard Base64 of a file's bytes, in slices so large files do not overflow the call stack.
export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}
