export { api, call } from './api';
export { bridge, setBridge, Bridge, type Channel } from './bridge';
export { errorText } from './errorText';
export { liveData, type Reload } from './liveData';
