export { Switch } from './Switch';
export { TemplatePicker } from './TemplatePicker';
export { FilePicker } from './FilePicker';
