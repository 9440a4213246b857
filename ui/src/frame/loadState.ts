// Where a form's load stands: the form is drawn, and takes input and saves, only when ready.
export interface LoadState {
  status: 'loading' | 'failed' | 'ready';
  // The failure, in the user's language, while failed.
  error: string;
  retry: () => void;
}
