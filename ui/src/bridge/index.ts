export { api, call } from './api';
export { bridge, setBridge, Bridge, type Channel } from './bridge';
export { errorText, failureText } from './errorText';
export { useLiveData, useScopedData, type Reload } from './useLiveData';
export type * from './types';
