// The one way a failure becomes text: the core's string as it is, else the error's
// message, else whatever the value says of itself.
export function errorText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure !== null && typeof failure === 'object' && 'message' in failure) {
    const message = (failure as { message: unknown }).message;
    if (message !== null && message !== undefined) return String(message);
  }
  return String(failure);
}
