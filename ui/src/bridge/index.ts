export { api, call } from './api';
export { bridge, setBridge, Bridge, type Channel } from './bridge';
export { errorText, failureText } from './errorText';
export {
  LOAD_PATIENCE_MS,
  useLate,
  useLiveData,
  useScopedData,
  type LoadStatus,
  type Reload,
} from './useLiveData';
export type * from './types';
