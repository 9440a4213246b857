import { lazy, type ComponentType } from 'react';
import type { ScreenId, ScreenProps } from '../frame';
import { DashboardScreen } from './Dashboard/DashboardScreen';

type Screen = ComponentType<ScreenProps>;

// The dashboard is the first screen of every start and comes with the frame; every other screen
// is a chunk of its own, fetched when it is first shown or by `preloadScreens`.
const chunks: Record<Exclude<ScreenId, 'dashboard'>, () => Promise<Screen>> = {
  sites: () => import('./Sites/SitesScreen').then((m) => m.SitesScreen),
  categories: () => import('./Categories/CategoriesScreen').then((m) => m.CategoriesScreen),
  topics: () => import('./Topics/TopicsScreen').then((m) => m.TopicsScreen),
  clusters: () => import('./Clusters/ClustersScreen').then((m) => m.ClustersScreen),
  templates: () => import('./Templates/TemplatesScreen').then((m) => m.TemplatesScreen),
  queue: () => import('./Queue/QueueScreen').then((m) => m.QueueScreen),
  agenda: () => import('./Agenda/AgendaScreen').then((m) => m.AgendaScreen),
  research: () => import('./Research/ResearchScreen').then((m) => m.ResearchScreen),
  products: () => import('./Products/ProductsScreen').then((m) => m.ProductsScreen),
  affiliate: () => import('./Affiliate/AffiliateScreen').then((m) => m.AffiliateScreen),
  analytics: () => import('./Analytics/AnalyticsScreen').then((m) => m.AnalyticsScreen),
  articles: () => import('./Articles/ArticlesScreen').then((m) => m.ArticlesScreen),
  pipeline: () => import('./Pipeline/PipelineScreen').then((m) => m.PipelineScreen),
  learning: () => import('./Learning/LearningScreen').then((m) => m.LearningScreen),
  style: () => import('./Library/LibraryScreen').then((m) => m.LibraryScreen),
  integrations: () => import('./Integrations/IntegrationsScreen').then((m) => m.IntegrationsScreen),
  settings: () => import('./Settings/SettingsScreen').then((m) => m.SettingsScreen),
  updates: () => import('./Updates/UpdatesScreen').then((m) => m.UpdatesScreen),
};

// Every screen the frame can show, by screen id.
export const screens = {
  dashboard: DashboardScreen,
  ...Object.fromEntries(
    Object.entries(chunks).map(([id, load]) => [
      id,
      lazy(() => load().then((s) => ({ default: s }))),
    ]),
  ),
} as Record<ScreenId, Screen>;

// Fetches every screen's chunk, so that a later change of screen waits for nothing. A failure
// here is no error: the screen meets it again when it is shown.
export function preloadScreens(): Promise<unknown> {
  return Promise.allSettled(Object.values(chunks).map((load) => load()));
}
