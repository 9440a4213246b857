export { Switch } from './Switch';
export { TemplatePicker } from './TemplatePicker';
