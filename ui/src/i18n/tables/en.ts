// English texts are their own keys.
export const en: Record<string, string> = {};
